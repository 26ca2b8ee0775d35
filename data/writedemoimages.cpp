// Writes the demo image files into OUTPUT_DIR/<data subfolder>/<name>, from
// where the build places the missing ones in a Data folder.

#include "data/demoimages.h"
#include "platform/datafile.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: qvx_writedemoimages OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QDir out(QFile::decodeName(argv[1]));
    for (const qvx::demo::DemoImage &image : qvx::demo::demoImages()) {
        const QString path = out.filePath(image.folder + QLatin1Char('/') + image.name);
        if (!out.mkpath(image.folder) ||
            !qvx::platform::writeWholeFile(path, image.bytes).isEmpty()) {
            std::fprintf(stderr, "qvx_writedemoimages: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
