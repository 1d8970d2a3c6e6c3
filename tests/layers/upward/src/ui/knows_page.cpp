#include "tabs/a/a_tab.h"
