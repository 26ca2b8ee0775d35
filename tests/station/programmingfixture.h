#pragma once

#include "data/demoimages.h"
#include "station/flashprogramming.h"
#include "tests/station/linkfixture.h"

#include <QByteArray>
#include <QStringList>
#include <utility>

// A link fixture with the flash programming, a record of every progress step
// and access to the emulated module's flash.
struct ProgrammingFixture : LinkFixture {
    qvx::station::FlashProgrammer flash{log, profile};
    QList<std::pair<int, int>> progress; // (bar, percent)
    QList<std::pair<int, bool>> shown;

    ProgrammingFixture()
    {
        flash.bars.setPosition = [this](int bar, int percent) { progress.append({bar, percent}); };
        flash.bars.setShown = [this](int bar, bool on) { shown.append({bar, on}); };
    }

    void seed(int address, const QByteArray &bytes) { bridge->seedFlash(address, bytes); }
    QByteArray flashBytes(int address, int length) const { return bridge->flash(address, length); }
    // Nothing but erased flash, as a module fresh from the line.
    void blank() { bridge->memory().flash.fill(0xFF); }
    // Jump image and loader in place and the module reset into its loader;
    // the reports of the reset are not logged.
    void bootLoader()
    {
        blank();
        seed(0, qvx::demo::jumpImage());
        seed(qvx::emulator::ModuleMemory::LoaderRegion, qvx::demo::loaderImage());
        bridge->bridge().reboot();
        bridge->clearLog();
    }
    // Every report both ways since the last clear, as "> 00 42 ..." lines.
    QStringList trace() const
    {
        QStringList lines;
        for (const auto &r : bridge->log())
            lines << line(r.toBridge, r.bytes);
        return lines;
    }
    static QString line(bool toBridge, const qvx::emulator::Report9 &bytes)
    {
        return QLatin1String(toBridge ? "> " : "< ") +
               QByteArray(reinterpret_cast<const char *>(bytes.data()), 9).toHex(' ');
    }
    // The command byte of the last report the station wrote.
    int lastCommand() const
    {
        const auto reports = bridge->log();
        for (auto it = reports.crbegin(); it != reports.crend(); ++it)
            if (it->toBridge)
                return it->bytes[1];
        return -1;
    }
};
