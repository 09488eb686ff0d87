#include "support/AdString.h"
