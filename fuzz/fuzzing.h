#pragma once

// What every fuzz target shares: the entry point, a check that stops the
// run where a property fails, and scratch files for parsers that read files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace qvxfuzz {

// Prints where the property failed and aborts, so that the fuzzer keeps the
// input and the replay test fails.
[[noreturn]] void fail(const char *file, int line, const char *what);

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A path in a folder of this process's own that lives until it ends.
QString scratchFile(const QString &name);
// Writes `content` as the whole of `path`; aborts when it cannot.
void writeScratch(const QString &path, const QByteArray &content);
QByteArray readScratch(const QString &path);

// Stream splitters: split(input, step) feeds input in reads of step bytes
// and gives what came out. The first byte of data chooses the reads; what
// comes out must not depend on them. The output of one whole read, or
// nothing for empty data.
QList<QByteArray>
sameInAnyReads(const uint8_t *data, size_t size,
               const std::function<QList<QByteArray>(const QByteArray &, int)> &split);

} // namespace qvxfuzz

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::qvxfuzz::fail(__FILE__, __LINE__, #cond);                                            \
    } while (false)
