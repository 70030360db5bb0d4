graph [
  directed 1
  node [ id 0 label "a" weight 0.5 ]
  node [ id 1 label "b" weight 1.5 ]
  node [ id 2 label "c" weight 2.5 ]
  node [ id 3 label "d" weight 3.5 ]
  node [ id 4 label "e" weight 4.5 ]
  edge [ source 0 target 1 weight 1.5 type "x" ]
  edge [ source 1 target 0 weight 2 type "y" ]
  edge [ source 1 target 2 weight 3 type "x" ]
  edge [ source 3 target 2 weight 0.5 type "z\\t" ]
  edge [ source 2 target 4 weight 4 type "x" ]
  edge [ source 4 target 0 weight 1 type "line
two" ]
  edge [ source 3 target 0 weight 7 type "y" ]
]
