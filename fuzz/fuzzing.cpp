/*
 * Gives the fuzz targets their shared helpers: a failed check prints where it failed and aborts,
 * scratch files live in one temporary folder, and sameInAnyReads requires a splitter to give the
 * same output in one read and in small reads.
 */
#include "fuzz/fuzzing.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qvxfuzz {

void fail(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

QString scratchFile(const QString &name)
{
    // Static, so every call shares one folder, created on first use and removed when the process
    // ends.
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(name);
}

void writeScratch(const QString &path, const QByteArray &content)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
}

QByteArray readScratch(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QList<QByteArray>
sameInAnyReads(const uint8_t *data, size_t size,
               const std::function<QList<QByteArray>(const QByteArray &, int)> &split)
{
    if (size == 0)
        return {};
    // Reads are 1 to 16 bytes long; a first byte of 20 gives reads of 5 bytes.
    const int step = 1 + data[0] % 16;
    const QByteArray input = bytes(data + 1, size - 1);
    const QList<QByteArray> whole = split(input, int(std::max<qsizetype>(input.size(), 1)));
    FUZZ_CHECK(split(input, step) == whole);
    return whole;
}

} // namespace qvxfuzz
