#include "wkt.h"
