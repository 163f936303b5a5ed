// Placeholder until the first view lands.
namespace kelvane {
void ViewsLinked() {}
}  // namespace kelvane
