#include "shx.h"
