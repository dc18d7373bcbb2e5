# A student's own modules: the other source files of the student's
# submission, importable by the names they have on the student's machine
# (`import helper` finds the student's helper.py, even when the submission
# folder holds it as alice_helper.py). The host lists them by name and path;
# the finder goes at the end of sys.meta_path, after the standard library
# and the installed modules, so a student's file can import its siblings but
# never shadows a standard module. The build puts this file in front of
# every harness text, after the notebook loader.
import sys


class _TfOwnModules:
    """Finds the modules the host listed, by exact name."""

    def __init__(self, modules):
        self.modules = dict(modules)

    def find_spec(self, name, path=None, target=None):
        file = self.modules.get(name)
        if file is None:
            return None
        import importlib.util
        return importlib.util.spec_from_file_location(name, file)


def _tf_add_own_modules(modules):
    """Makes the student's own modules ({name: path}) importable."""
    if modules:
        sys.meta_path.append(_TfOwnModules(modules))
