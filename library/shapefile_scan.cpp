#include "shapefile_scan.h"
