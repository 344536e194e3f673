#include "fixed.h"
