#include "ui/dialogs/EntryEditor.h"
