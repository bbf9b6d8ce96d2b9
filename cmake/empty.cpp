// Placeholder so that a library with no portable sources yet still builds.
namespace {
[[maybe_unused]] int unused_placeholder;
}
