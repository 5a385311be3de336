#include "app/TTessaroApplication.h"

// Command-line arguments are not read: anything given there is ignored.
int main(int argc, char** argv) {
    TTessaroApplication app(argc, argv);
    return TessaroMain(app);
}
