// The mouse cursor's picture follows the cursor index: the normal and busy
// pictures are drawn with their hot spot on the pointer, index 0 draws none.
#include <gtest/gtest.h>

#include "frontend/ui/ui_image_widgets.h"
#include "tests/frontend/ui_widget_fixture.h"

namespace {

class CursorTest : public UiWidgetTest {};

TEST_F(CursorTest, TheIndexChoosesThePictureDrawnAtThePointer) {
  OpenPage([] {});
  auto* cursor = dynamic_cast<ImageWidget*>(gCursorWidget);
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(gUiCursors[1].texture, nullptr);
  ASSERT_NE(gUiCursors[2].texture, nullptr);
  Input(0, 300, 200);
  Box boxes[3];
  for (int32_t index : {1, 2, 0}) {
    SCOPED_TRACE(index);
    UiSetCursor(index);
    EXPECT_EQ(cursor->texture, gUiCursors[index].texture);
    boxes[index] = Find(Draw(), [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; });
  }
  EXPECT_TRUE(boxes[0].Empty());
  for (int index : {1, 2}) {
    ASSERT_FALSE(boxes[index].Empty()) << index;
    // The picture lies round the pointer, the hot spot inside it.
    EXPECT_LE(boxes[index].x0, 300) << index;
    EXPECT_GE(boxes[index].x1, 300) << index;
    EXPECT_LE(boxes[index].x1, 300 + 32) << index;
  }
  EXPECT_NE(boxes[1].x0, boxes[2].x0);  // the hot spots differ: 11 and 15 from the left
}

}  // namespace
