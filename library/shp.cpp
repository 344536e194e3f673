#include "shp.h"
