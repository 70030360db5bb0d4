"""vantrel-layout's modules: one idea each.

    cli          command line, the run's order, messages and exit status
    text         how names and values are shown in messages, comments and tables
    source       opening the input: files, standard input, gzip with a size limit
    graph        the graph as flat arrays: node keys, attribute columns, edges,
                 the edge table's rows and the layout's weights
    edge_list    edge lists and edge tables (.edges, .csv, ...)
    plain_pairs  an edge list of two whole numbers a line, parsed at once by numpy
    xml_graphs   GraphML and GEXF through expat
    gml          GML
    node_link    node-link JSON
    dot          DOT through Graphviz's cgraph
    pajek        Pajek .net, LGL and NCOL, as igraph writes them
    positions    the positions a file gives its nodes
    engines      the layouts: spring, sfdp, igraph, the native engine
    communities  seeded community detection
    outputs      the layout, the node table and the edge table, written as a set
    converter    vantrel found and run: a page or a world in the same run
    ending       temporary files and child processes removed on every ending
    heap         large blocks given back to the system when freed (glibc's malloc)
    version      the program's version
"""
