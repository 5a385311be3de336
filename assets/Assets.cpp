/*
 * Registers the tessaro resources once, on the first call.
 */
#include "assets/Assets.h"

#include <QtGlobal>

// Global, because Q_INIT_RESOURCE cannot be used inside a namespace.
static void InitResource() {
    Q_INIT_RESOURCE(tessaro);
}

void InitTessaroAssets() {
    static const bool done = (InitResource(), true);
    Q_UNUSED(done);
}
