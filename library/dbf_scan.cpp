#include "dbf_scan.h"
