// Prints the quality presets and the converter's arguments from the code that holds them, for
// scripts that check a converter build against them (scripts/windows/test-ffmpeg.sh):
//   print_presets                      one line per preset: code container channels rate bitrate
//   print_presets CODE SOURCE OUTPUT   the converter's arguments for that job, one a line
// Lines are UTF-8 and end in "\n" on every system.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "conversion/ConvertCommand.h"
#include "conversion/ConvertPresets.h"

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void PrintLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    // Text mode would write "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 1) {
        for (const TConvertPreset& preset : ConvertPresets())
            PrintLine(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(static_cast<int>(preset.Code))
                          .arg(QLatin1String(preset.Container))
                          .arg(preset.Channels)
                          .arg(preset.SampleRate)
                          .arg(QLatin1String(preset.BitRate)));
        return 0;
    }
    bool ok = false;
    const uint code = arguments.size() == 4 ? arguments[1].toUInt(&ok) : 0;
    if (!ok || code > 255) {
        std::fputs("usage: print_presets [CODE SOURCE OUTPUT]\n", stderr);
        return 2;
    }
    for (const QString& argument :
         BuildConvertArguments(static_cast<std::uint8_t>(code), arguments[2], arguments[3]))
        PrintLine(argument);
    return 0;
}
