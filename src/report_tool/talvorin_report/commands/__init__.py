"""talvorin-report's subcommands, one module each, all of one shape:
add_parser(commands) adds the subcommand's parser to argparse's subparsers
and returns it, and run(args, warn) does the work, writes the report on
standard output and returns the exit status. common.py holds what they
share; cli.py lists them in SUBCOMMANDS."""
