// The drop-down list of a combo box as it stands on the screen, for tests
// that open it and pick an item with the mouse as a user does.
#pragma once

#include "platform/controls.h"
#include "platform/types.h"

namespace tessaline {

// The open list's window on the screen; an empty rectangle while it is closed.
TRect DroppedListRect(const TComboBox& box);
// The part of item `index` that the open list shows on the screen; empty
// when the list is closed or the item is scrolled out of its view.
TRect DroppedItemRect(const TComboBox& box, int index);

}  // namespace tessaline
