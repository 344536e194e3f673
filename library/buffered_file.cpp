#include "buffered_file.h"
