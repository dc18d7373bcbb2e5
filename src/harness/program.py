# Runs a student's whole program for an input/output test, as
# `python -I -B -c <this file> <program> [<directory>...]`. Isolated mode
# keeps the working directory and the program's own directory off sys.path;
# the directories given after the program (the student's own unpacked
# files) are put at the end of sys.path instead, so the student's files can
# import each other but cannot shadow a standard module. The program runs as
# the __main__ module with sys.argv holding its path alone; an uncaught
# exception prints its traceback (from the program's own frames) on standard
# error and exits with status 1, as running the file directly would.
import sys


def _tf_run_program():
    path = sys.argv[1]
    sys.path.extend(sys.argv[2:])
    sys.argv = [path]
    main = sys.modules["__main__"]
    main.__file__ = path
    try:
        with open(path, "rb") as source:
            code = compile(source.read(), path, "exec")
        exec(code, vars(main))
    except SystemExit:
        raise
    except BaseException as error:
        import traceback
        frames = error.__traceback__
        while frames is not None and frames.tb_frame.f_code.co_filename != path:
            frames = frames.tb_next
        traceback.print_exception(type(error), error, frames)
        sys.exit(1)


_tf_run_program()
