#pragma once
// The four orders of the trash panel.

enum class TrashSort { deletedNewest, deletedOldest, nameAsc, nameDesc };
