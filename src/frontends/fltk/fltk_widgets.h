// The window's own widgets: the progress gauge, the information link, and
// the main window that gives Enter to its default button.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <functional>
#include <string>

#include "ui/layout.h"

namespace tunecairn::fltk {

const Fl_Color kHotTrack = fl_rgb_color(0, 102, 204);  // the system's hot-track colour
const Fl_Color kLinkHot = fl_rgb_color(0, 0, 255);

// The progress gauge: blue bar on white, its percentage centred and drawn
// inverted so that it reads over both parts.
class Gauge : public Fl_Widget {
 public:
  Gauge(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_BORDER_FRAME); }
  void Progress(int p) {
    if (p != progress_) {
      progress_ = p;
      redraw();
    }
  }

 protected:
  void draw() override {
    const int ix = x() + 1, iy = y() + 1, iw = w() - 2, ih = h() - 2;
    const int split = iw * progress_ / 100;
    fl_color(FL_WHITE);
    fl_rectf(ix, iy, iw, ih);
    fl_color(FL_BLUE);
    fl_rectf(ix, iy, split, ih);
    const std::string text = layout::GaugeText(progress_);
    fl_font(labelfont(), labelsize());
    fl_push_clip(ix, iy, split, ih);
    fl_color(FL_WHITE);
    fl_draw(text.c_str(), ix, iy, iw, ih, FL_ALIGN_CENTER);
    fl_pop_clip();
    fl_push_clip(ix + split, iy, iw - split, ih);
    fl_color(FL_BLUE);
    fl_draw(text.c_str(), ix, iy, iw, ih, FL_ALIGN_CENTER);
    fl_pop_clip();
    draw_box(FL_BORDER_FRAME, x(), y(), w(), h(), FL_BLACK);
  }

 private:
  int progress_ = 0;
};

// The information link: underlined, hot-track coloured; blue with the hand
// cursor while the mouse is over it.
class Link : public Fl_Box {
 public:
  Link(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h, text) {
    align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    labelcolor(kHotTrack);
  }

 protected:
  int handle(int event) override {
    switch (event) {
      case FL_ENTER:
        window()->cursor(FL_CURSOR_HAND);
        labelcolor(kLinkHot);
        redraw_label();
        return 1;
      case FL_LEAVE:
        window()->cursor(FL_CURSOR_DEFAULT);
        labelcolor(kHotTrack);
        redraw_label();
        return 1;
      case FL_PUSH:
        return 1;
      case FL_RELEASE:
        if (Fl::event_inside(this)) do_callback();
        return 1;
      default:
        return Fl_Box::handle(event);
    }
  }
  void draw() override {
    Fl_Box::draw();
    // Underline the text as the link font would.
    fl_font(labelfont(), labelsize());
    int tw = 0, th = 0;
    fl_measure(label(), tw, th, 0);
    fl_color(labelcolor());
    const int base = y() + (h() + fl_height()) / 2 - fl_descent() + 1;
    fl_line(x() + 3, base, x() + 3 + tw, base);
  }
};

class MainWindow : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  Fl_Button* default_button = nullptr;
  std::function<void()> on_focus;  // the window was activated

 protected:
  int handle(int event) override {
    if (event == FL_FOCUS && on_focus) {
      const int used = Fl_Double_Window::handle(event);
      on_focus();
      return used;
    }
    // Enter clicks the default button unless the focused control uses it.
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
        default_button && default_button->active()) {
      default_button->do_callback();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

}  // namespace tunecairn::fltk
