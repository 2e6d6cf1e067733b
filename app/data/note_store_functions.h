#pragma once
// The note content functions that the server repository needs, from the local note store.
#include "app/data/notes_repository.h"

NotesRepository::ContentFunctions noteStoreContentFunctions();
