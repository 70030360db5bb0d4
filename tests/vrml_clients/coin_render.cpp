// Draws a world with Coin3D into a picture, as a viewer of Coin would show
// it from the world's viewpoint (0 0 20, Coin's default field of view):
//
//   coin_render WORLD PICTURE.ppm
//
// Coin's own offscreen renderer asks for an indirect GLX context, which a
// virtual X server refuses; this draws into a window of a direct context
// instead (run it under xvfb-run). Exit 1 with a line when anything fails.
#include <GL/gl.h>
#include <GL/glx.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

int fail(const char* what) {
  std::printf("coin_render: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: coin_render WORLD PICTURE.ppm");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("no X display");
  int attributes[] = {GLX_RGBA, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == nullptr) return fail("no GLX visual");
  XSetWindowAttributes window{};
  const Window root = RootWindow(display, visual->screen);
  window.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  const Window drawn = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput,
                                     visual->visual, CWColormap, &window);
  XMapWindow(display, drawn);
  XSync(display, False);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  XFree(visual);
  if (context == nullptr || !glXMakeCurrent(display, drawn, context)) return fail("no GLX context");

  SoDB::init();
  SoInput input;
  if (!input.openFile(argv[1])) return fail("cannot open the world");
  SoSeparator* world = SoDB::readAll(&input);
  if (world == nullptr) return fail("Coin cannot read the world");
  auto* scene = new SoSeparator;
  scene->ref();
  auto* camera = new SoPerspectiveCamera;
  camera->position.setValue(0, 0, 20);
  camera->nearDistance = 1;
  camera->farDistance = 100;
  scene->addChild(camera);
  scene->addChild(new SoDirectionalLight);
  scene->addChild(world);

  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  SoGLRenderAction render{SbViewportRegion(kWidth, kHeight)};
  render.apply(scene);
  glFinish();
  std::vector<unsigned char> pixels(kWidth * kHeight * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  scene->unref();
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, drawn);
  XCloseDisplay(display);

  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return fail("cannot write the picture");
  std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
  for (int y = kHeight - 1; y >= 0; --y) std::fwrite(pixels.data() + y * kWidth * 3, 1, kWidth * 3, out);
  return std::fclose(out) == 0 ? 0 : fail("cannot write the picture");
}
