#include "tst_composer.h"
