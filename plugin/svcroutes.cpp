// Route methods of TServiceClient and the readers of their answers.
