#include "pairlist.h"
