#pragma once

// The process's environment, complete before any thread starts: a variable added later grows the environment's
// table under the threads reading it (curl looks up the proxy variables at every request), and getenv may then
// read a table that was moved.
namespace ProcessEnvironment {

// The web engine's switches and what the engine sets for itself as it starts (WebEngineSwitches::apply), and the
// players' backend. Called once in main(), before the application object.
void prepare();

} // namespace ProcessEnvironment
