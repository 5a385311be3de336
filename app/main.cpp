#include <QThreadPool>
#include <cstdlib>

#include "app/TTessaroApplication.h"

namespace {

// How long the exit waits for work still on Qt's threads (a desktop service being reached).
constexpr int ExitWaitMs = 1000;

}  // namespace

// Command-line arguments are not read: anything given there is ignored.
int main(int argc, char** argv) {
    TTessaroApplication app(argc, argv);
    const int code = TessaroMain(app);
    // The windows are gone and the single-instance lock is free. Qt's exit waits for its
    // threads, and one held by a desktop service that stopped answering mid-call (a session bus
    // stalled in its handshake holds Qt's D-Bus thread for good) would keep the process alive
    // for ever: after a moment it ends without them. Nothing is left to save.
    if (!QThreadPool::globalInstance()->waitForDone(ExitWaitMs)) std::_Exit(code);
    return code;
}
