#include "dbf_record.h"
