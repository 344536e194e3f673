#include "dbf.h"
