// The widget library's anchor translation unit: the library always has at least this one.
namespace HxuUi {
int libraryAnchor = 0;
}
