#include "ui/views/projects/DragGeometry.h"
