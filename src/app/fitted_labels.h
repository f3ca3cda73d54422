// Labels of a fixed size whose text is longer than they are (a translation's, mostly):
// the text is cut short with an ellipsis, and the whole of it is in the tooltip.
#pragma once

class QWidget;

namespace vellinor {

// Every label under root that holds a text now keeps it whole where it fits, and cut
// short, with the whole text as its tooltip, where it does not; again at each change of
// its size. Labels with a tooltip of their own are left as they are.
void fitLabelTexts(QWidget* root);

} // namespace vellinor
