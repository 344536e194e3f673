#include "varlo.h"
