#include "platform/image_repair_problem.h"

// Drives of this back end are the system's own: no repair writes into a
// disk image here.
ImageRepairProblem LastImageRepairProblem() { return IMAGE_REPAIR_OK; }
