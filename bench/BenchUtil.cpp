/*
 * Reads the process's memory from Linux's /proc and prints figures to standard output and notes to
 * standard error, flushing after each so that a reader on a pipe sees it at once.
 */
#include "BenchUtil.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace bench {

namespace {
int g_figures = 0;
std::atomic<std::uint64_t> g_sink{0};
} // namespace

std::int64_t residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages: 1000 pages of 4096 bytes give
    // 4096000.
    const QList<QByteArray> parts = f.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    return parts.at(1).toLongLong() * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

std::int64_t trimmedResidentBytes() {
    malloc_trim(0);
    return residentBytes();
}

void figure(const char* name, double value, int decimals) {
    std::printf("%s: %.*f\n", name, decimals, value);
    std::fflush(stdout);
    ++g_figures;
}

int figureCount() {
    return g_figures;
}

void note(const QString& text) {
    std::fprintf(stderr, "labbench: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void sink(std::uint64_t value) {
    g_sink.fetch_add(value, std::memory_order_relaxed);
}

} // namespace bench
