#include "ui/dialogs/NewProjectDialog.h"
