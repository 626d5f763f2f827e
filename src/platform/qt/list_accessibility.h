// What assistive technology gets of a combo box's drop-down list: its items
// as a list, at most kListedItems of them listed as children (the column
// list holds up to a million and a half numbers, which a screen reader
// walking the tree would otherwise fetch one by one), any item reachable by
// its row (the focus and selection events name the row), and the count in
// the list's and the box's description ("共 1500001 项").
#pragma once

class QAbstractItemView;
class QComboBox;

namespace tessaline {

inline constexpr int kListedItems = 1000;

// Installs the list's accessible-interface factory with Qt, once.
void InstallListAccessibility();
// The box and its list describe the count of the list's items now.
void DescribeItemCount(QComboBox* box);

}  // namespace tessaline
