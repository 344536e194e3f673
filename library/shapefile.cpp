#include "shapefile.h"
