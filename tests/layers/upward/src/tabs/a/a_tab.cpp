#include "tabs/b/b_tab.h"
