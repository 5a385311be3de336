/*
 * Holds the probe interface's virtual destructor, which needs no platform code.
 */
#include "system/OpticalDrives.h"

IOpticalDriveProbe::~IOpticalDriveProbe() = default;
