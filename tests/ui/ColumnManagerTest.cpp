#include "ui/views/projects/ColumnManager.h"

#include <gtest/gtest.h>
