// Prints the converter the application would start. The install test copies this program
// beside the installed tessaro, since the lookup depends on the executable's own folder.
#include <QCoreApplication>
#include <cstdio>

#include "conversion/TConvertRun.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fputs(FindConverterProgram().toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
