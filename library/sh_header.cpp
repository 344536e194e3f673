#include "sh_header.h"
