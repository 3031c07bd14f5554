#pragma once

// Fills the runtime-package slots of PackageChecks (the assessment player and
// the Corvel player checks) with this area's services.
void installPackages();
