// A widget with a hit box that logs, as "name:call", the calls the widget
// table, the focus, the UI update and the draw pass make on it.
#pragma once

#include <string>
#include <vector>

#include "frontend/ui/ui_widgets.h"

class LogWidget : public Widget {
 public:
  LogWidget(std::vector<std::string>* log, const char* name, UiRect box = {0, 0, 0, 0})
      : Widget(box.x0, box.y0), log_(log), name_(name), box_(box) {}
  ~LogWidget() override { Log("deleted"); }
  void Draw() override { Log("draw"); }
  void FocusIn() override {
    Log("in");
    Widget::FocusIn();
  }
  void FocusOut() override {
    Log("out");
    Widget::FocusOut();
  }
  void ChangeValue(int32_t value) override { Log("value" + std::to_string(value)); }
  void Activate() override {
    Log("activate");
    Widget::Activate();
  }
  bool OnPointerDown(float, float) override {
    Log("down");
    return true;
  }
  bool OnPointerDrag(float, float) override {
    Log("drag");
    return true;
  }
  bool OnPointerUp(float, float) override {
    Log("up");
    return true;
  }
  UiRect GetRect(UiRect* out) override { return *out = box_; }

 private:
  void Log(const std::string& what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }
  std::vector<std::string>* log_;
  std::string name_;
  UiRect box_;
};
