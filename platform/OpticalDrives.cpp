/*
 * Defines the drive probe's destructor out of line, with default behaviour.
 */
#include "platform/OpticalDrives.h"

IOpticalDriveProbe::~IOpticalDriveProbe() = default;
